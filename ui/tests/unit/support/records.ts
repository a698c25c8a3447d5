// Records the state tests store and read.

/** A user record as the service sends it. */
export const INFO = {
  user_id: 7,
  account: 'a',
  uuid: 'secret-uuid',
  node_class: 1,
  node_group: 0,
  expire_time_v2: -1,
  u: 1,
  d: 2,
  transfer_enable: 3,
  is_bind_parent: false,
  billing_type: 0 as const,
  set_password: true,
  is_guest: false,
  is_black: false,
}
