import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/environment'

const instance = singleton(() => new WalletRepository())

/** Balance, wallet address and withdrawals (filled in by the rewards feature). */
export class WalletRepository {
  static getInstance(): WalletRepository {
    return instance.get()
  }

  getBalance = () => callEndpoint<{ balance: number }>('/api/user/account/balance')
  getBalanceLogs = (num: number, lastId?: number) => callEndpoint('/api/user/account/logs', { num, last_id: lastId })
  bindWallet = (address: string) => callEndpoint<void>('/api/user/account/bindWallet', { wallet_address: address })
  getWallet = () => callEndpoint('/api/user/account/wallet')
  withdraw = (amount: number) => callEndpoint<void>('/api/user/account/withdraw', { amount })
  getWithdrawOrders = () => callEndpoint('/api/user/account/withdrawOrders')
}
