export { FakeService } from './service.js';
export { encipherEndpoints, decipherEndpoints, DEFAULT_ENDPOINT_KEY, DEFAULT_ENDPOINT_IV } from './endpoint-cipher.js';
export { ENDPOINTS } from './api/index.js';
export { COMMON_HEADERS } from './headers.js';
