import { VerifyRepository, type VerifyEvents } from '@/features/account/VerifyRepository'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { liveApi, type RunningService } from './fakeService'
import { fakeState } from './stateEnvironment'

export interface JournalEntry {
  seq: number
  path: string
  form?: Record<string, string>
  headers: Record<string, string>
  answer?: { status: number; ret?: number }
  problems: string[]
}

/**
 * The sign-in against the fake service as the page runs it: holders over an in-memory store, the
 * API client sending the stored token, a fresh VerifyRepository whose events are recorded.
 */
export function signInAgainst(service: RunningService, entries: Record<string, string> = {}) {
  const state = fakeState(entries)
  const { logs } = liveApi(service.url, () => SelfInfoProxy.getInstance().getToken())
  const verify = VerifyRepository.getInstance()
  const events: string[] = []
  for (const name of ['Login', 'Logout', 'Register'] as (keyof VerifyEvents)[]) {
    verify.on(name, (payload) => events.push(`${name} ${JSON.stringify(payload)}`))
  }
  return {
    verify,
    state,
    events,
    logs,
    token: () => SelfInfoProxy.getInstance().getToken(),
    journal: async (since = 0) =>
      (await service.control<JournalEntry[]>('GET', `/journal?prefix=/api/&since=${since}`)).map((entry) => ({
        path: entry.path,
        token: entry.headers.authorization,
        form: entry.form,
        ret: entry.answer?.ret,
        problems: entry.problems,
      })),
  }
}
