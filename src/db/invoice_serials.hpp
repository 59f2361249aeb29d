#pragma once
// An order's tax invoice serial and date in SQL, for an orders row whose
// columns are prefixed by `o` ("o." or ""): the stored ones, or for an order
// that has none those its bill printed (models/orders/invoice_serial.hpp
// states the rule). Here, below the models, so that the migrations that
// store them read them alike.

#define TAVOLYN_INVOICE_SERIES(o) "rtrim(" o "order_number, '0123456789')"
// The serial an order without a stored one printed (models::invoice_serial).
#define TAVOLYN_PRINTED_INVOICE_SERIAL(o)                                                                      \
  "(CASE WHEN length(" TAVOLYN_INVOICE_SERIES(o) ") = length(" o "order_number) OR length(" o                  \
  "order_number) - length(" TAVOLYN_INVOICE_SERIES(o) ") > 9 OR " o "business_date IS NULL OR length(" o        \
  "business_date) <> 10 THEN " o "order_number ELSE " TAVOLYN_INVOICE_SERIES(o) " || substr(" o                 \
  "business_date, 3, 2) || substr(" o "business_date, 6, 2) || substr(" o "business_date, 9, 2) || "           \
  "printf('-%03d', CAST(substr(" o "order_number, length(" TAVOLYN_INVOICE_SERIES(o) ") + 1) AS INTEGER)) END)"
#define TAVOLYN_INVOICE_SERIAL(o) "COALESCE(" o "invoice_serial, " TAVOLYN_PRINTED_INVOICE_SERIAL(o) ")"
#define TAVOLYN_INVOICE_DATE(o) "COALESCE(" o "invoice_date, " o "business_date)"
