// Offers, discounts, coupons and the manager PIN: the only path of the offer and discount screens to the back end.
import { command } from '@/lib/api-client';

export const offerApi = {
  createOffer: command('create_offer', ['input']),
  getOffers: command('get_offers', ['filter']),
  updateOffer: command('update_offer', ['offerId', 'input']),
  deleteOffer: command('delete_offer', ['offerId']),
  recordOfferUsage: command('record_offer_usage', ['orderId']),
};

export const discountApi = {
  getDiscountReasons: command('get_discount_reasons'),
  getDiscountLimits: command('get_discount_limits'),
  updateDiscountLimits: command('update_discount_limits', ['input']),
  verifyManagerPin: command('verify_manager_pin', ['pin']),
  updateManagerPin: command('update_manager_pin', ['currentPin', 'newPin']),
  resetManagerPin: command('reset_manager_pin', ['ownerPassword', 'newPin']),
  checkDiscountApprovalRequired: command('check_discount_approval_required', ['discountAmount', 'reasonId']),
  applyBillDiscount: command('apply_bill_discount', ['orderId', 'input']),
  removeBillDiscount: command('remove_bill_discount', ['orderId']),
  overrideOrderCharge: command('override_order_charge', ['orderId', 'input']),
  resetOrderCharge: command('reset_order_charge', ['orderId', 'chargeType']),
  applyItemDiscount: command('apply_item_discount', ['orderItemId', 'input']),
  removeItemDiscount: command('remove_item_discount', ['orderItemId']),
  compItem: command('comp_item', ['orderItemId', 'input']),
  uncompItem: command('uncomp_item', ['orderItemId']),
  validateCoupon: command('validate_coupon', ['code', 'orderAmount', 'orderType', 'customerPhone']),
  applyCoupon: command('apply_coupon', ['orderId', 'input']),
  removeCoupon: command('remove_coupon', ['orderId']),
};
