// What the floor reads of a table's running order. The floor owns no orders: the screen that
// opens the table sheet lends it these reads (the billing screen lends its order commands).
import type { ResultOf } from '@/lib/bindings';

export interface TableOrders {
  getOrder: (id: string) => Promise<ResultOf<'get_order'>>;
  getOrderItems: (orderId: string) => Promise<ResultOf<'get_order_items'>>;
}
