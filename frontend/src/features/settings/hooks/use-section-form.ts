import { useEffect, useState } from 'react';
import type { Settings, UpdateSettingsInput } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useSettings, useUpdateSettings } from '@/lib/settings';

/**
 * What every settings section shares: the record copied into the section's form whenever it
 * arrives or changes (which clears the changed flag), a changed flag that every edit sets, and
 * a save that runs the section's check first, sends only the section's keys, and says how it
 * went. A failed save keeps the form and its changed flag, so that it can be corrected.
 */
export function useSectionForm<F>(toForm: (settings: Settings | undefined) => F) {
  const settings = useSettings();
  const update = useUpdateSettings();
  const [form, setForm] = useState<F>(() => toForm(settings.data));
  const [changed, setChanged] = useState(false);

  useEffect(() => {
    if (!settings.data) return;
    setForm(toForm(settings.data));
    setChanged(false);
    // toForm is the section's fixed mapping; only a new record copies again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settings.data]);

  const edit = (patch: Partial<F>) => {
    setForm((f) => ({ ...f, ...patch }));
    setChanged(true);
  };

  const send = (input: UpdateSettingsInput, success: string, failure = (message: string) => `Failed to save: ${message}`) =>
    update.mutate(input, {
      onSuccess: () => {
        notify.success(success);
        setChanged(false);
      },
      onError: (e) => notify.error(failure(errorMessage(e))),
    });

  /** Runs `check`; its message is shown and nothing sent, else `input()` is saved. */
  const save = (check: () => string | null, input: () => UpdateSettingsInput, success: string) => {
    const problem = check();
    if (problem) {
      notify.error(problem);
      return;
    }
    send(input(), success);
  };

  return {
    record: settings.data,
    loading: settings.isLoading,
    // Nothing to save while the record could not be read.
    canSave: changed && !update.isPending && Boolean(settings.data),
    saving: update.isPending,
    form,
    edit,
    changed,
    save,
    send,
  };
}
