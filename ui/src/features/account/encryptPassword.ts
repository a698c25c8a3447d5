/**
 * Every password passes here before it is sent. The service takes passwords as typed, so this is
 * the identity; it stays the one place where a transformation would go.
 */
export function encryptPassword(password: string): string {
  return password
}
