// One running core: the loaded configuration with its router, the traffic
// meter, the mixed port and the controller.
import { ConfigError, loadConfig } from './config.js';
import { Controller } from './controller.js';
import { joinHostPort } from './addr.js';
import { log } from './log.js';
import { MixedPort } from './mixed.js';
import { Router } from './routing.js';
import { TrafficMeter } from './traffic.js';

function reportSections(config) {
  if (config.dns?.enable) {
    log.info(`dns accepted: enhanced-mode ${config.dns.enhancedMode}, ${config.dns.nameserver.length} nameservers; no DNS server is run`);
  }
  if (config.tun.enable) {
    log.warn(`tun accepted: stack ${config.tun.stack}, auto-route ${config.tun.autoRoute}; no TUN device is created`);
  }
  for (const ignored of ['port', 'socksPort']) {
    if (config[ignored]) log.warn(`${ignored === 'port' ? 'port' : 'socks-port'} ${config[ignored]} ignored: only mixed-port is served`);
  }
}

export class Core {
  constructor(config, faults) {
    this.config = config;
    this.faults = faults;
    this.router = new Router(config);
    this.traffic = new TrafficMeter();
    this.mixed = null;
    this.pending = Promise.resolve();
    this.controller = config.controller ? new Controller(this) : null;
  }

  async openMixed(port) {
    if (port === 0) return null;
    const mixed = new MixedPort(this);
    await mixed.listen(port);
    log.info(`mixed (http+socks5) proxy listening at ${joinHostPort('127.0.0.1', port)}`);
    return mixed;
  }

  async start() {
    log.info(`starting with ${this.config.file}`);
    reportSections(this.config);
    if (this.controller) {
      await this.controller.listen(this.config.controller);
      log.info(`controller listening at ${joinHostPort(this.config.controller.host || '*', this.config.controller.port)}`);
    }
    this.mixed = await this.openMixed(this.config.mixedPort);
    this.router.startAutomaticTests();
  }

  // Null on success, else the reason; the running state is untouched on failure.
  // Reloads run one after another, so two of them never race for a new port.
  reload(file) {
    const next = this.pending.then(() => this.reloadNow(file));
    this.pending = next.catch(() => {});
    return next;
  }

  async reloadNow(file) {
    let config;
    try {
      config = loadConfig(file, this.config.home);
    } catch (error) {
      if (!(error instanceof ConfigError)) throw error;
      log.error(`reload of ${file} failed: ${error.message}`);
      return error.message;
    }
    if (config.mixedPort !== this.config.mixedPort) {
      let mixed;
      try {
        mixed = await this.openMixed(config.mixedPort);
      } catch (error) {
        log.error(`reload of ${file} failed: ${error.message}`);
        return `mixed-port ${config.mixedPort}: ${error.message}`;
      }
      // Open connections of the old port keep running; only the listener goes.
      this.mixed?.server.close();
      this.mixed = mixed;
    }
    const sameController = JSON.stringify(config.controller) === JSON.stringify(this.config.controller);
    if (!sameController) log.warn('external-controller changes take effect at the next start');
    reportSections(config);
    const router = new Router(config, this.router);
    this.router.close();
    this.router = router;
    this.config = { ...config, controller: this.config.controller };
    router.startAutomaticTests();
    log.info(`configuration reloaded from ${file}`);
    return null;
  }

  shutdown() {
    this.controller?.close();
    this.mixed?.close();
    this.traffic.close();
    this.router.close();
  }
}
