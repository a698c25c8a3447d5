import { bootstrap } from '@/core/bootstrap'

// The dev server runs in a plain browser: the in-memory shell stands in for the native one.
if (import.meta.env.DEV && !window.__MORVANE__) await import('@/shell/fake/inject')

void bootstrap({ views: {} })
