// The picture of each label code: the page's own small drawings, "server_label_<code>.svg" in
// src/assets; the build gives each a hashed address.
export const LabelCode = [
  'none',
  'chatgpt',
  'tiktok',
  'tving',
  'netflix',
  'netflix_origin',
  'dmm',
  'niconico',
  'bilibili_gang_ao_tai',
  'dong_hua_feng',
  'bbc',
  'tvb',
  'hulu',
  'disney_plus',
  'line_tv',
  'telasa',
  'tver',
  'dazn',
  'we_tv',
  'twitch',
  'paravi',
  'u_next',
  'wowow',
  'abema_tv',
  'rakuten_tv',
  'afreeca_tv',
  'prime_video',
  'pornhub',
] as const

const pictures = import.meta.glob<string>('@/assets/server_labels/server_label_*.svg', {
  eager: true,
  query: '?url',
  import: 'default',
})

const byCode = new Map(
  Object.entries(pictures).map(([file, url]) => [file.replace(/^.*server_label_(.+)\.svg$/, '$1'), url]),
)

/** The picture's address, or nothing ("none" and codes the page has no picture for). */
export function labelIconOf(code: string): string | undefined {
  return code === 'none' ? undefined : byCode.get(code)
}
