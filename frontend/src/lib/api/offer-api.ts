import { command } from '../api-client';

export const offerApi = {
  createOffer: command('create_offer', ['input']),
  getOffer: command('get_offer', ['offerId']),
  getOffers: command('get_offers', ['filter']),
  updateOffer: command('update_offer', ['offerId', 'input']),
  deleteOffer: command('delete_offer', ['offerId']),
  getApplicableOffers: command('get_applicable_offers', ['context', 'items']),
  applyOffer: command('apply_offer', ['orderId', 'offerId']),
  removeOffer: command('remove_offer', ['orderId']),
  recordOfferUsage: command('record_offer_usage', ['orderId']),
};
