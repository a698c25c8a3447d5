import { firstValueFrom } from 'rxjs'
import { VerifyRepository } from './VerifyRepository'
import { CentralHub } from '@/core/hub/CentralHub'
import { singleton } from '@/state/singleton'
import { LoginManager } from './LoginManager'

const instance = singleton(() => new CheckLoginManager())

/** "Sign in first": passes at once when signed in, else asks for a login and waits for it. */
export class CheckLoginManager {
  static getInstance(): CheckLoginManager {
    return instance.get()
  }

  constructor(
    private readonly verify: () => VerifyRepository = () => VerifyRepository.getInstance(),
    private readonly logins: () => LoginManager = () => LoginManager.getInstance(),
    private readonly toastError: (error: unknown) => void = (error) => CentralHub.toastService.toastError(error),
  ) {}

  /** Resolves false when already signed in, else with the login's flag (true: the user registered). */
  confirmLoginPromise(): Promise<boolean> {
    if (this.verify().isLogined()) return Promise.resolve(false)
    return firstValueFrom(this.logins().login(false))
  }

  /** A failure goes to onErr, or is toasted (never a cancellation). */
  confirmLogin(onOk: (registered: boolean) => void, onErr?: (error: unknown) => void): void {
    this.confirmLoginPromise().then(onOk, (error: unknown) => (onErr ? onErr(error) : this.toastError(error)))
  }
}
