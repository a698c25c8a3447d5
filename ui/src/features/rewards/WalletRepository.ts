import { map } from 'rxjs'
import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/singleton'
import type { BalanceLog, WithdrawOrderBean } from './beans'

const instance = singleton(() => new WalletRepository())

/** Balance, wallet address and withdrawals. */
export class WalletRepository {
  static getInstance(): WalletRepository {
    return instance.get()
  }

  getBalance = () => callEndpoint<{ balance: number }>('/api/user/account/balance')
  /** `num` balance changes after `lastId` (the newest without it). */
  getBalanceLogs = (num: number, lastId?: number) =>
    callEndpoint<{ logs: BalanceLog[] }>('/api/user/account/logs', { num, last_id: lastId }).pipe(
      map((reply) => reply.logs),
    )
  bindWalletAddress = (address: string) =>
    callEndpoint<void>('/api/user/account/bindWallet', { wallet_address: address })
  /** The bound address, empty when none is bound. */
  getWalletAddress = () =>
    callEndpoint<{ wallet_address?: string }>('/api/user/account/wallet').pipe(
      map((reply) => reply.wallet_address ?? ''),
    )
  withdraw = (amount: number) => callEndpoint<void>('/api/user/account/withdraw', { amount })
  getWithdrawOrders = () =>
    callEndpoint<{ orders: WithdrawOrderBean[] }>('/api/user/account/withdrawOrders').pipe(map((reply) => reply.orders))
}
