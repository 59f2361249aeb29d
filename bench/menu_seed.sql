-- A menu of 5,000 items for the menu benchmarks: the sample items plus
-- generated ones, spread over the sample categories, with short names,
-- descriptions, allergens and HSN codes; three are switched off.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000 - (SELECT COUNT(*) FROM menu_items))
INSERT INTO menu_items (id, category_id, name, short_name, description, price, tax_rate, is_veg, station,
                        display_order, contains_dairy, hsn_code, created_at, updated_at)
SELECT 'bench-' || i, 'cat-' || (1 + i % 6),
       printf('%s %04d', CASE i % 8 WHEN 0 THEN 'Paneer Tikka' WHEN 1 THEN 'Dal Makhani' WHEN 2 THEN 'Butter Naan'
         WHEN 3 THEN 'Chicken Biryani' WHEN 4 THEN 'Mango Lassi' WHEN 5 THEN 'Seekh Kebab' WHEN 6 THEN 'Veg Curry'
         ELSE 'Tandoori Roti' END, i),
       printf('IT%04d', i), 'A generated dish for timing the menu', 50 + i % 400, 5.0, i % 3 != 0,
       CASE i % 5 WHEN 0 THEN 'bar' WHEN 1 THEN 'tandoor' ELSE 'kitchen' END, i % 40, i % 2, '9963',
       '2025-01-01 10:00:00', '2025-01-01 10:00:00'
FROM n;
UPDATE menu_items SET is_available = 0 WHERE id IN ('bench-7', 'bench-77', 'bench-777');
