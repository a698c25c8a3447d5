// Fault switches, read once from the environment (the client passes its
// environment on to its cores). Counters count down over the process's life.
function whole(value) {
  if (value === undefined || value === '') return 0;
  const number = Number(value);
  return Number.isInteger(number) && number > 0 ? number : 0;
}

export function readFaults(env, configFile) {
  const only = env.STANDIN_FAULT_ONLY;
  // STANDIN_FAULT_ONLY scopes every switch to the cores whose file path holds its text.
  const on = only === undefined || only === '' || configFile.includes(only) ? env : {};
  return {
    exitAfterMs: whole(on.STANDIN_EXIT_AFTER_MS),
    exitCode: on.STANDIN_EXIT_CODE === undefined ? 1 : Number(on.STANDIN_EXIT_CODE) || 0,
    testHang: on.STANDIN_TEST_HANG === '1',
    testFail: on.STANDIN_TEST_FAIL,
    failReloads: whole(on.STANDIN_FAIL_RELOADS),
    failSelects: whole(on.STANDIN_FAIL_SELECTS),
    trafficRefuse: whole(on.STANDIN_TRAFFIC_REFUSE),
    trafficCloseAfter: whole(on.STANDIN_TRAFFIC_CLOSE_AFTER),
    trafficResetAfter: whole(on.STANDIN_TRAFFIC_RESET_AFTER),
    trafficBadFrame: whole(on.STANDIN_TRAFFIC_BAD_FRAME),
    delaySlowMs: whole(on.STANDIN_DELAY_SLOW_MS),
  };
}

// Takes one from a "next N" counter; true while some were left.
export function consume(faults, key) {
  if (faults[key] > 0) {
    faults[key] -= 1;
    return true;
  }
  return false;
}
