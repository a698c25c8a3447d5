// Keys of the page's local storage.
const PREFIX = 'data_center'

export const StorageKeys = {
  serverConfig: `${PREFIX}_server_config_1`,
  apiConfig: `${PREFIX}_api_config_6`,
  token: `${PREFIX}_token`,
  selfUserInfo: `${PREFIX}_self_user_info`,
  oldSelfInfo: `${PREFIX}_self_info`,
  appInfo: `${PREFIX}_app_info`,
  userSettingInfo: (userId: number | string) => `${PREFIX}_user_setting_info-${userId}`,
  servers: `${PREFIX}_servers_1`,
  accountInfo: `${PREFIX}_account_info`,
  appSettingInfo: `${PREFIX}_app_setting_info`,
  installedVersion: 'common_installed_version',
} as const
