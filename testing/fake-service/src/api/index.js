import { baseEndpoints } from './base.js';
import { hallEndpoints } from './hall.js';
import { shopEndpoints } from './shop.js';
import { userEndpoints } from './user.js';

// Every endpoint of the service's API by path.
export const ENDPOINTS = { ...userEndpoints, ...hallEndpoints, ...shopEndpoints, ...baseEndpoints };
