-- Per-business-day uniqueness of order numbers, and of token numbers per terminal. Runs after both
-- migration passes, so that a file whose orders table predates business_date
-- (added by the second pass) or token_number is upgraded instead of failing here.
CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_order_number_daily ON orders(business_date, order_number);
CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_token_number_daily ON orders(business_date, terminal_id, token_number) WHERE token_number IS NOT NULL;
