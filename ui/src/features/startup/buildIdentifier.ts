/** This build's identifier (ui/platform.id); the installation's "config.json" repeats it as `platform`. */
export const BUILD_IDENTIFIER: string = __PLATFORM_ID__
