import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

import { announceTierUpgrade, PointsEarnedNote } from '@/features/loyalty/components/points-earned';

afterEach(() => {
  cleanup();
  toast.success.mockReset();
});

const upgrade = { customerId: 'c1', oldTier: 'bronze', newTier: 'Silver', newMultiplier: 1.25 };

describe('points after a payment', () => {
  it('says the points earned and the new tier', () => {
    render(<PointsEarnedNote result={{ loyaltyPointsEarned: 42, tierUpgrade: upgrade }} />);
    expect(screen.getByText('+42 loyalty points earned!')).toBeTruthy();
    expect(screen.getByText('Upgraded to Silver! (1.25x points)')).toBeTruthy();
  });

  it('says nothing when the payment earned nothing', () => {
    const { container } = render(<PointsEarnedNote result={{ loyaltyPointsEarned: null, tierUpgrade: null }} />);
    expect(container.textContent).toBe('');
  });

  it('congratulates on a new tier for 6 seconds, and only then', () => {
    announceTierUpgrade({ loyaltyPointsEarned: 42, tierUpgrade: null });
    expect(toast.success).not.toHaveBeenCalled();
    announceTierUpgrade({ loyaltyPointsEarned: 42, tierUpgrade: upgrade });
    expect(toast.success).toHaveBeenCalledWith(
      'Congratulations! Upgraded to Silver tier!',
      expect.objectContaining({ description: 'Enjoy 1.25x points on all orders! (was bronze)', duration: 6000 }),
    );
  });
});
