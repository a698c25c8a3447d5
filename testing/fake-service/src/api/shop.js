import { fail, RET, ServiceError } from '../errors.js';
import { applyPlan } from './accounts.js';

const round2 = (n) => Math.round(n * 100) / 100;

const pricedPlan = ({ shop, original_price, label, ...plan }) => plan;
const shopPlan = ({ shop, ...plan }) => plan;

export function findPlan(world, productId) {
  const plan = world.plans.find((p) => p.product_id === Number(productId));
  if (!plan) throw fail('Unknown product');
  return plan;
}

function discountOf(world, plan, code, now) {
  if (code === undefined || code.trim() === '') return 0;
  const coupon = world.coupons.find((c) => c.coupon_code === code.trim());
  if (!coupon || coupon.expire_time < now) throw fail('Invalid coupon');
  if (coupon.products_limit && !coupon.products_limit.includes(plan.product_id)) throw fail('Coupon not valid for this plan');
  return coupon.coupon_type === 'fixed' ? coupon.coupon_value : round2((plan.price * coupon.coupon_value) / 100);
}

function orderBean(order) {
  const { user_id, ...bean } = order;
  const invoice = order.invoice;
  delete bean.invoice;
  return {
    ...bean,
    invoice_id: invoice.invoice_id,
    invoice_status: invoice.status,
    ...(invoice.pay_time !== undefined ? { invoice_pay_time: invoice.pay_time } : {}),
  };
}

// Marks an invoice paid and activates what it bought.
export function payInvoice(world, invoice, status, now) {
  if (invoice.status !== 'unpaid') throw fail(`Invoice ${invoice.invoice_id} is ${invoice.status}`);
  invoice.status = status;
  invoice.pay_time = now;
  invoice.order.status = 'activated';
  const user = world.users.get(invoice.order.user_id);
  if (user) applyPlan(user, invoice.order.plan, now);
}

function ownInvoice(world, user, id) {
  const invoice = world.invoices.get(Number(id));
  if (!invoice || invoice.order.user_id !== user.user_id) throw fail('Unknown invoice');
  return invoice;
}

export const shopEndpoints = {
  '/api/trans/shop/plansV2': {
    auth: 'optional', optional: ['shop'],
    handle: ({ world, form }) => {
      if (form.shop !== undefined && !['time', 'traffic'].includes(form.shop)) throw fail('Unknown shop');
      return { plans: world.plans.filter((p) => form.shop === undefined || p.shop === form.shop).map(shopPlan) };
    },
  },
  '/api/trans/shop/plansById': {
    auth: 'optional', required: ['product_ids'],
    handle: ({ world, form }) => {
      let ids;
      try {
        ids = JSON.parse(form.product_ids);
      } catch {
        throw fail('product_ids is not JSON');
      }
      if (!Array.isArray(ids) || !ids.every(Number.isInteger)) throw fail('product_ids must be a list of numbers');
      return { plans: world.plans.filter((p) => ids.includes(p.product_id)).map(shopPlan) };
    },
  },
  '/api/trans/shop/coupons': { auth: 'user', handle: ({ world }) => ({ coupons: world.coupons }) },
  '/api/trans/shop/verifyCoupon': {
    auth: 'user', required: ['product_id', 'coupon_code'],
    handle: ({ world, now, form }) => ({ discount: discountOf(world, findPlan(world, form.product_id), form.coupon_code, now) }),
  },
  '/api/trans/shop/submitOrder': {
    auth: 'user', required: ['product_id'], optional: ['coupon_code'],
    handle: ({ world, user, now, form }) => {
      const plan = findPlan(world, form.product_id);
      const discount = Math.min(plan.price, discountOf(world, plan, form.coupon_code, now));
      const afterCoupon = round2(plan.price - discount);
      const fromBalance = Math.min(user.balance, afterCoupon);
      user.balance = round2(user.balance - fromBalance);
      const order = {
        user_id: user.user_id,
        plan: pricedPlan(plan),
        order_id: world.nextOrderId++,
        trade_no: `T${now}${world.nextOrderId}`,
        ...(form.coupon_code ? { coupon_code: form.coupon_code } : {}),
        price: plan.price,
        coupon_pay_price: discount,
        balance_pay_price: fromBalance,
        status: 'pending_payment',
        create_time: now,
      };
      const invoice = { invoice_id: world.nextInvoiceId++, order, status: 'unpaid', gateway_pay_price: round2(afterCoupon - fromBalance) };
      order.invoice = invoice;
      world.orders.unshift(order);
      world.invoices.set(invoice.invoice_id, invoice);
      if (invoice.gateway_pay_price <= 0) payInvoice(world, invoice, 'paid_balance', now);
      return { invoice_id: invoice.invoice_id, gateway_pay_price: invoice.gateway_pay_price };
    },
  },
  '/api/trans/shop/payTypesV2': {
    auth: 'user', required: ['amount'],
    handle: ({ world, form }) => {
      if (!(Number(form.amount) >= 0)) throw fail('Invalid amount');
      return { pay_methods: world.payMethods.map(({ open_pay_type, support_pc, ...m }) => m) };
    },
  },
  '/api/trans/shop/payOrder': {
    auth: 'user', required: ['invoice_id'], optional: ['pay_channel', 'pay_type'],
    handle: ({ world, user, form }) => {
      const invoice = ownInvoice(world, user, form.invoice_id);
      if (invoice.status !== 'unpaid') return { need_out_pay: false, open_pay_type: 0, pay_session: '' };
      if (form.pay_channel === undefined || form.pay_type === undefined) {
        throw new ServiceError(RET.PAY_CHANNEL_EMPTY, 'A payment method is required');
      }
      const method = world.payMethods.find((m) => m.pay_channel === form.pay_channel && m.pay_type === form.pay_type);
      if (!method) throw fail('Unknown payment method');
      invoice.session = `${invoice.invoice_id}-${method.pay_type}`;
      const session = method.open_pay_type === 5 ? world.payPictureUrl : `${world.base}/pages/pay?session=${invoice.session}`;
      return {
        need_out_pay: true,
        ...(method.support_pc !== undefined ? { support_pc: method.support_pc } : {}),
        open_pay_type: method.open_pay_type,
        pay_session: session,
      };
    },
  },
  '/api/trans/shop/orders': {
    auth: 'user', handle: ({ world, user }) => ({ orders: world.orders.filter((o) => o.user_id === user.user_id).map(orderBean) }),
  },
  '/api/trans/shop/cancelOrder': {
    auth: 'user', required: ['order_id'],
    handle: ({ world, user, form }) => {
      const order = world.orders.find((o) => o.order_id === Number(form.order_id) && o.user_id === user.user_id);
      if (!order) throw fail('Unknown order');
      if (order.invoice.status !== 'unpaid') throw fail('Only unpaid orders can be cancelled');
      user.balance = round2(user.balance + order.balance_pay_price);
      order.invoice.status = 'cancelled';
      order.status = 'cancelled';
    },
  },
  '/api/trans/shop/card/exchangeInfo': {
    auth: 'optional', handle: ({ world }) => ({ open: world.cardExchange.open, ...(world.cardExchange.desc ? { desc: world.cardExchange.desc } : {}) }),
  },
  '/api/trans/shop/card/buyUrl': {
    auth: 'user', required: ['product_id'],
    handle: ({ world, form }) => ({ buy_url: `${world.base}/pages/card?product=${findPlan(world, form.product_id).product_id}` }),
  },
  '/api/trans/shop/card/exchange': {
    auth: 'user', required: ['card_no'],
    handle: ({ world, user, now, form }) => {
      if (!world.cardExchange.open) throw new ServiceError(RET.PAY_CLOSE_SEND_CARD, 'Card exchange is closed');
      const productId = world.cards.get(form.card_no.trim());
      if (productId === undefined) throw fail('Unknown or used card');
      world.cards.delete(form.card_no.trim());
      const plan = findPlan(world, productId);
      applyPlan(user, plan, now);
      user.card_logs.unshift({ plan: pricedPlan(plan), trade_no: `C${now}`, status: 'carried', create_time: now });
    },
  },
  '/api/trans/shop/card/exchangeLogs': { auth: 'user', handle: ({ user }) => ({ logs: user.card_logs }) },
};
