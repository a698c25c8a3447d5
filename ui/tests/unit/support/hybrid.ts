import { HybridManager } from '@/bridge/HybridManager'
import { addStartupNatives, createFakeShell } from '@/shell/fake'

/** A started HybridManager over the fake shell, with the natives every start needs. */
export async function started() {
  const { shell, fake } = createFakeShell()
  addStartupNatives(fake)
  const hybrid = HybridManager.create(shell)
  await hybrid.init()
  return { shell, fake, hybrid }
}
