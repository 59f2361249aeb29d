import type { ComponentPropsWithoutRef } from 'react';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';

export interface PinUserSelectProps {
  value: string;
  disabled: boolean;
  placeholder: string;
  users: { id: string; displayName: string }[];
  select: Pick<ComponentPropsWithoutRef<typeof Select>, 'onValueChange'>;
  content: Pick<ComponentPropsWithoutRef<typeof SelectContent>, 'onCloseAutoFocus'>;
}

/** The list of users who sign in by PIN. */
export function PinUserSelect({ value, disabled, placeholder, users, select, content }: PinUserSelectProps) {
  return (
    <Select value={value} {...select} disabled={disabled}>
      <SelectTrigger id="login-user" className="h-12">
        <SelectValue placeholder={placeholder} />
      </SelectTrigger>
      <SelectContent {...content}>
        {users.map((u) => (
          <SelectItem key={u.id} value={u.id} className="min-h-11">
            {u.displayName}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
