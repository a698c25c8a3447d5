// Fault switches, read once from the environment (the client passes its
// environment on to its cores). Counters count down over the process's life.
function whole(value) {
  if (value === undefined || value === '') return 0;
  const number = Number(value);
  return Number.isInteger(number) && number > 0 ? number : 0;
}

export function readFaults(env, configFile) {
  const only = env.STANDIN_FAULT_ONLY;
  const applies = only === undefined || only === '' || configFile.includes(only);
  const faults = {
    exitAfterMs: whole(env.STANDIN_EXIT_AFTER_MS),
    exitCode: env.STANDIN_EXIT_CODE === undefined ? 1 : Number(env.STANDIN_EXIT_CODE) || 0,
    testHang: env.STANDIN_TEST_HANG === '1',
    testFail: env.STANDIN_TEST_FAIL,
    failReloads: whole(env.STANDIN_FAIL_RELOADS),
    failSelects: whole(env.STANDIN_FAIL_SELECTS),
    trafficRefuse: whole(env.STANDIN_TRAFFIC_REFUSE),
    trafficCloseAfter: whole(env.STANDIN_TRAFFIC_CLOSE_AFTER),
    trafficResetAfter: whole(env.STANDIN_TRAFFIC_RESET_AFTER),
    trafficBadFrame: whole(env.STANDIN_TRAFFIC_BAD_FRAME),
    delaySlowMs: whole(env.STANDIN_DELAY_SLOW_MS),
  };
  if (!applies) {
    return { ...faults, exitAfterMs: 0, testHang: false, testFail: undefined, failReloads: 0, failSelects: 0,
      trafficRefuse: 0, trafficCloseAfter: 0, trafficResetAfter: 0, trafficBadFrame: 0, delaySlowMs: 0 };
  }
  return faults;
}

// Takes one from a "next N" counter; true while some were left.
export function consume(faults, key) {
  if (faults[key] > 0) {
    faults[key] -= 1;
    return true;
  }
  return false;
}
