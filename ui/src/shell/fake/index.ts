import { createShell } from '../shell'
import type { Shell } from '../types'
import { FakePageApi } from './fakePageApi'

export { FakePageApi } from './fakePageApi'
export type { FakeHttpHandler, FakeHttpReply, FakeHttpRequest, FakeNativeMethod } from './fakePageApi'

export const FAKE_DIRS = {
  cacheDir: '/fake/cache',
  tempDir: '/fake/tmp',
  dataDir: '/fake/data',
  assetsDir: '/fake/assets',
  downloadDir: '/fake/data/download',
  installDir: '/fake/install',
}

/** The native methods every start of the page needs, answered the way the native side does. */
export function addStartupNatives(fake: FakePageApi): FakePageApi {
  const nothing = () => undefined
  fake
    .addNative('native::path::dirs', () => JSON.stringify(FAKE_DIRS))
    .addNative('native::app::info::bundleIdentifier', () => 'com.mrvn.clash')
    .addNative('native::event::app::created', nothing)
    .addNative('native::utils::log::info', nothing)
    .addNative('native::utils::log::warn', nothing)
    .addNative('native::utils::log::error', nothing)
    // The connection: its configuration is written (no core runs, so nothing is selected or
    // measured) and the page's state reports are taken.
    .addNative('native::clash::config::updateConfig', nothing)
    .addNative('native::clash::config::isRuleValid', () => true)
    .addNative('native::clash::feat::changeProxy', nothing)
    .addNative('native::core::net::delayTest', () => -1)
    .addNative('native::clash::core::state', () => JSON.stringify({ wanted: false, running: false }))
    .addNative('native::core::download::cancel', nothing)
  for (const report of [
    'native::event::clash::modeChanged',
    'native::event::clash::startedChanged',
    'native::event::clash::enableTunChanged',
    'native::event::server::changed',
    'native::event::server::activeChanged',
    'native::event::core::nodeDelayReset',
    'native::event::core::nodeDelayChanged',
  ]) {
    fake.addNative(report, nothing)
  }
  fake.writeFile(
    `${FAKE_DIRS.assetsDir}/config.json`,
    JSON.stringify({ channelCode: 'fake', platform: __PLATFORM_ID__ }),
  )
  fake.writeFile(`${FAKE_DIRS.assetsDir}/google_login_response.html`, '<p>Signed in with Google.</p>')
  return fake
}

/** A shell over a fresh fake; the fake is returned too so a test can drive it. */
export function createFakeShell(fake = new FakePageApi()): { shell: Shell; fake: FakePageApi } {
  return { shell: createShell(fake), fake }
}
