import type { ViewTable } from '@/core/router/routes'

/** The routed views; each feature adds its own. */
export const views: ViewTable = {}
