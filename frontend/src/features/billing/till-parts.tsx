// What the till opens of the features it composes: the kitchen board and its KOTs panel, the
// floor's table sheet, the menu's option and instruction dialogs, the cash and shift dialogs,
// the loyalty panels, the offer and discount dialogs and the delivery platforms' orders. The till names here only the props it
// passes them; the app hands it those features' own screens, so that no feature imports another.
import { createContext, useContext, type ComponentType, type ReactNode } from 'react';
import type { ApplicableOffer, MenuItem, Order, OrderItem, TableLock } from '@/lib/bindings';
import type { HeldTable } from '@/lib/table-holds';
import type { AggregatorMetadata, ItemDiscountMode, ItemOptionSelection, LineForDiscount, PaymentLoyalty, PointsRedemptionPanelProps } from '@/lib/till-shapes';
import type { orderApi } from './api';

/** The shift prompt's state, kept by whoever shows the till for as long as it is shown. */
export interface ShiftPrompt {
  open: boolean;
  close: () => void;
  skip: () => void;
}

interface Opened {
  open: boolean;
  onClose: () => void;
}

/** The delivery platforms' orders as the till opens them. */
export interface AggregatorParts {
  /** Today's platform orders; `onStartAggregatorOrder` starts a cart recorded off a platform's tablet. */
  OrdersPanel: ComponentType<Opened & { onStartAggregatorOrder: (metadata: AggregatorMetadata) => void }>;
  RecordOrderDialog: ComponentType<Opened & { onStartAggregatorOrder: (metadata: AggregatorMetadata) => void }>;
  /** How many platform orders wait to be accepted. */
  usePendingCount: () => number;
  /** Says so when a platform order arrives; its "View" calls `onView`. */
  useNewOrderNotices: (onView: () => void) => void;
}

export interface TillParts {
  KitchenDisplay: ComponentType<{ onBack: () => void; onOpenPrinterSettings?: () => void }>;
  KotPanel: ComponentType<{ currentOrderId: string | null; onOrderCancelled: () => void; onLinesCancelled: (orderItemIds: string[]) => void }>;
  /** Picks the dine-in order's table; an occupied table's order is read with `orders` and loaded with `loadOrder`. */
  TableSheet: ComponentType<
    Opened & {
      onChosen: (tableNumber: string) => void;
      onTaken: (tableNumber: string) => void;
      onLeft: () => void;
      /** Whether leaving without a table makes the cart a takeaway one (its button says so). */
      leavingSwitchesToTakeaway?: boolean;
      orders: Pick<typeof orderApi, 'getOrder' | 'getOrderItems'>;
      loadOrder: (order: Order) => Promise<void>;
    }
  >;
  /**
   * Says who holds a table a write of the cart was refused for (and, as `detail`, what becomes
   * of the lines not stored), and lets a manager's PIN take it over for this till (its button
   * naming `act`, what the take-over goes on with); `onTakenOver` once it is this till's, with
   * its lock, which names the table's order.
   */
  HeldTableDialog: ComponentType<{ held: HeldTable | null; detail?: ReactNode; act?: string; onClose: () => void; onTakenOver: (tableNumber: string, lock: TableLock) => void }>;
  ItemOptionsDialog: ComponentType<Opened & { item: MenuItem | null; onAddToCart: (selection: ItemOptionSelection) => void }>;
  EditSpecialInstructionsDialog: ComponentType<{ line: { id: string; notes?: string; itemName: string } | null; onClose: () => void; onSave: (lineId: string, notes: string) => void }>;
  CashEntryDialog: ComponentType<Opened>;
  OpenShiftDialog: ComponentType<Opened & { onSkip: () => void }>;
  PointsRedemptionPanel: ComponentType<PointsRedemptionPanelProps>;
  LoyaltyHistorySheet: ComponentType<{ open: boolean; onOpenChange: (open: boolean) => void; customerId: string | undefined; customerName: string }>;
  PointsEarnedNote: ComponentType<{ result: PaymentLoyalty }>;
  announceTierUpgrade: (result: PaymentLoyalty) => void;
  BillDiscountDialog: ComponentType<Opened & { orderId: string | undefined; order: Order | undefined; subtotal: number; onChanged?: (order: Order) => void }>;
  CouponDialog: ComponentType<Opened & { orderId: string | undefined; order: Order | undefined; onChanged?: (order: Order) => void }>;
  AvailableOffersSheet: ComponentType<Opened & { offers: ApplicableOffer[]; appliedOfferId?: string; onApply: (offer: ApplicableOffer) => void; onRemove: () => void }>;
  ItemDiscountDialog: ComponentType<{ line: LineForDiscount | null; mode?: ItemDiscountMode; onClose: () => void; onChanged?: (item: OrderItem) => void }>;
  /** The ids of liquor items whose drink recipes are complete; undefined until known. */
  useCompleteDrinkRecipes?: () => ReadonlySet<string> | undefined;
  /** Says why a liquor item without a recipe cannot be sold. */
  DrinkRecipeMissingDialog?: ComponentType<{ itemName: string | null; onClose: () => void }>;
  /** Absent: the till offers no platform orders. */
  aggregators?: AggregatorParts;
}

const TillPartsContext = createContext<TillParts | null>(null);

/** Set by the app around the billing screen; the screen and the dialogs deep in it read it. */
export const TillPartsProvider = TillPartsContext.Provider;

export function useTillParts(): TillParts {
  const parts = useContext(TillPartsContext);
  if (!parts) throw new Error('The till is shown without its parts: render it inside TillPartsProvider');
  return parts;
}
