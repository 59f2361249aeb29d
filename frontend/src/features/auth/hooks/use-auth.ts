import { useMutation, useQuery } from '@tanstack/react-query';
import { useRef } from 'react';
import { authApi, authKeys } from '@/lib/auth/api';
import type { LoginInput, PinLoginInput } from '@/lib/bindings';

export function useLoginMutation() {
  return useMutation({ mutationFn: (input: LoginInput) => authApi.login(input) });
}

export function usePinLoginMutation() {
  return useMutation({ mutationFn: (input: PinLoginInput) => authApi.pinLogin(input) });
}

/** The users offered on the sign-in screen and in the quick switch. */
export function useActiveUsersQuery() {
  return useQuery({
    queryKey: authKeys.activeUsers,
    queryFn: () => authApi.getActiveUsersForLogin(),
    staleTime: 30_000,
  });
}

/**
 * Choosing a user in a PIN sign-in list moves the focus on to the PIN field instead of
 * back to the list. Spread `select` on the Select, `content` on its SelectContent, and
 * give `pinField` to the PIN input.
 */
export function usePinAfterChoice(choose: (id: string) => void) {
  const pinField = useRef<HTMLInputElement>(null);
  const picked = useRef(false);
  return {
    pinField,
    select: {
      onValueChange: (id: string) => {
        picked.current = true;
        choose(id);
      },
    },
    content: {
      onCloseAutoFocus: (event: Event) => {
        if (!picked.current) return;
        picked.current = false;
        event.preventDefault();
        pinField.current?.focus();
      },
    },
  };
}
