import type { ShopPlanBean } from '@/features/shop/beans'

/** A plan as the service lists it. */
export const shopPlan = (fields: Partial<ShopPlanBean> = {}): ShopPlanBean => ({
  product_id: 101,
  name: 'VIP Month',
  type: 'time',
  time: 30,
  bandwidth: 0,
  class: 1,
  class_time: 30,
  node_group: 0,
  speed_limit: 0,
  ip_limit: 3,
  price: 30,
  ...fields,
})
