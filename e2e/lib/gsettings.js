'use strict';
// The desktop's proxy settings of a test home: the client and the gsettings tool share a
// private key file (GSettings' keyfile backend) instead of any dconf database.
const { execFileSync } = require('./command');
const path = require('node:path');

const keyfileEnv = (home) => ({ GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: path.join(home, 'config') });

function gsettings(home, ...args) {
  return execFileSync('gsettings', args, { env: { ...process.env, ...keyfileEnv(home) }, encoding: 'utf8' }).trim();
}

const proxySetting = (home, key, schema = 'org.gnome.system.proxy') => gsettings(home, 'get', schema, key);

module.exports = { keyfileEnv, gsettings, proxySetting };
