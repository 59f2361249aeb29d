import { useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { RadioGroup, RadioGroupItem } from '@/components/ui/form-controls';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Spinner } from '@/components/ui/spinner';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { supplyState, supplyStateText } from '@/lib/gst-state';
import { notify } from '@/lib/notify';
import { PASSWORD_RULES_HINT } from '@/lib/password-rules';
import { autostart } from '@/lib/platform';
import { rememberRestaurantName } from '@/lib/restaurant-name';
import { failedServices, ServiceProblems, useServiceStatus } from '@/lib/service-status';
import { errorMessage, mergeClasses as cn } from '@/lib/utils';
import { setupApi } from '../api';
import { useCompleteSetup, useJoinSetup, useScanForPrimary } from '../hooks/use-setup';
import { RestoreStep } from './restore-step';
import { copyRecoveryKey, saveRecoveryKeyToFile } from '../recovery-key-actions';
import type { PrimaryCandidate } from '../types';
import {
  accountProblem,
  restaurantProblem,
  buildJoinInput,
  buildSetupInput,
  joinError,
  manualPrimary,
  pinInput,
  stepsOf,
  type AccountFields,
  type JoinFields,
  type RestaurantFields,
  type WizardFlow,
  type WizardStep,
} from '../wizard-rules';

// The input of each account field, which a refusal names and "Next" focuses.
const fieldIds: Record<keyof AccountFields, string> = {
  displayName: 'display-name',
  username: 'username',
  password: 'password',
  confirmPassword: 'confirm-password',
  pin: 'pin',
  managerPin: 'manager-pin',
};

// The same for the restaurant step.
const RESTAURANT_FIELD_IDS: Record<keyof RestaurantFields, string> = {
  restaurantName: 'restaurant-name',
  address: 'address',
  phone: 'phone',
  gstNumber: 'gst-number',
  fssaiNumber: 'fssai-number',
};

function StepIndicator({ current, flow }: { current: WizardStep; flow: WizardFlow }) {
  const steps = stepsOf(flow);
  const at = steps.indexOf(current);
  return (
    <ol className="mb-6 flex items-center justify-center gap-2" aria-label="Setup progress">
      {steps.map((step, i) => (
        <li key={step} className="flex items-center gap-2">
          {i > 0 && <span className="h-0.5 w-6 bg-border" />}
          <span
            className={cn(
              'flex h-8 w-8 items-center justify-center rounded-full border text-sm',
              i < at && 'border-primary bg-primary text-primary-foreground',
              i === at && 'ring-2 ring-primary ring-offset-2',
            )}
          >
            {i < at ? '✓' : i + 1}
          </span>
        </li>
      ))}
    </ol>
  );
}

function Field({ id, label, required, error, children }: { id: string; label: string; required?: boolean; error?: string | null; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={id}>
        {label} {required && <span className="text-destructive">*</span>}
      </Label>
      {children}
      {error && (
        <p id={`${id}-error`} role="alert" className="text-sm text-destructive dark:text-red-300">
          {error}
        </p>
      )}
    </div>
  );
}

function Choice({ value, title, text, disabled }: { value: string; title: string; text: string; disabled?: boolean }) {
  return (
    <label className={cn('flex cursor-pointer items-start gap-3 rounded-md border p-3', disabled && 'cursor-not-allowed opacity-50')}>
      <RadioGroupItem value={value} disabled={disabled} aria-label={title} className="mt-1" />
      <span>
        <span className="block font-medium">{title}</span>
        <span className="block text-sm text-muted-foreground">{text}</span>
      </span>
    </label>
  );
}

export function SetupWizard() {
  const [step, setStep] = useState<WizardStep>('welcome');
  const [flow, setFlow] = useState<WizardFlow>('none');
  const [chosen, setChosen] = useState<PrimaryCandidate | null>(null);
  const [manualAddress, setManualAddress] = useState('');
  const [join, setJoin] = useState<JoinFields>({ managerPin: '', terminalName: '', role: 'client', joinCode: '' });
  const [joinedAs, setJoinedAs] = useState('');
  const [role, setRole] = useState('primary');
  const [terminalName, setTerminalName] = useState('');
  const [restaurant, setRestaurant] = useState<RestaurantFields>({
    restaurantName: '',
    address: '',
    phone: '',
    gstNumber: '',
    fssaiNumber: '',
  });
  const [account, setAccount] = useState<AccountFields>({
    displayName: '',
    username: '',
    password: '',
    confirmPassword: '',
    pin: '',
    managerPin: '',
  });
  const [sampleData, setSampleData] = useState<'keep' | 'clean'>('keep');
  const [recoveryKey, setRecoveryKey] = useState('');
  const [copied, setCopied] = useState(false);
  const [restarting, setRestarting] = useState(false);
  // The services' start after a new set-up: not asked yet, asked, answered.
  const [servicesAsked, setServicesAsked] = useState<'no' | 'pending' | 'answered'>('no');
  const services = useServiceStatus(1_000, step === 'done');
  const [manualOpen, setManualOpen] = useState(false);
  // Set by the first "Next" on the account step; from then on its first failing check
  // stands under its field and follows what is typed.
  const [accountChecked, setAccountChecked] = useState(false);
  const problem = accountChecked ? accountProblem(account) : null;
  // The restaurant step likewise, from its first "Next".
  const [restaurantChecked, setRestaurantChecked] = useState(false);
  const restaurantIssue = restaurantChecked ? restaurantProblem(restaurant) : null;
  const restaurantError = (field: keyof RestaurantFields) => (field !== 'restaurantName' && restaurantIssue?.field === field ? restaurantIssue.text : null);
  const restaurantInvalid = (field: keyof RestaurantFields) =>
    restaurantIssue?.field === field ? { 'aria-invalid': true, 'aria-describedby': `${RESTAURANT_FIELD_IDS[field]}-error` } : {};
  const errorOf = (field: keyof AccountFields) => (problem?.field === field ? problem.text : null);
  const invalid = (field: keyof AccountFields) =>
    problem?.field === field ? { 'aria-invalid': true, 'aria-describedby': `${fieldIds[field]}-error` } : {};

  const scan = useScanForPrimary(true);
  const complete = useCompleteSetup();
  const joinSetup = useJoinSetup();
  const found = scan.data ?? [];
  const scanning = scan.isFetching;

  const setR = (key: keyof RestaurantFields) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setRestaurant((r) => ({ ...r, [key]: e.target.value }));
  const setA = (key: keyof AccountFields, pin = false) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setAccount((a) => ({ ...a, [key]: pin ? pinInput(e.target.value) : e.target.value }));

  const back = () => {
    if (step === 'join_auth') {
      setFlow('new');
      setChosen(null);
      setManualOpen(false);
      return setStep('role');
    }
    if (step === 'role') {
      setFlow('none');
      return setStep('welcome');
    }
    const steps = stepsOf(flow);
    const i = steps.indexOf(step);
    if (i > 0) setStep(steps[i - 1]);
  };

  const startJoin = (primary: PrimaryCandidate | null, joinRole: JoinFields['role'] = 'client') => {
    setChosen(primary);
    setJoin((j) => ({ ...j, role: joinRole }));
    setFlow('join');
    setStep('join_auth');
  };

  const connectManually = () => {
    const primary = manualPrimary(manualAddress);
    if (!primary) return void notify.error('Please enter an IP address');
    startJoin(primary);
  };

  const next = () => {
    if (step === 'role') {
      if (role === 'backup' || role === 'client') return startJoin(found.length === 1 ? found[0] : null, role);
      setFlow('new');
      return setStep('restaurant');
    }
    if (step === 'restaurant') {
      setRestaurantChecked(true);
      const found = restaurantProblem(restaurant);
      // A missing name is a notice; what is typed wrong stands under its field.
      if (found?.field === 'restaurantName') notify.error(found.text);
      if (found) return void document.getElementById(RESTAURANT_FIELD_IDS[found.field])?.focus();
      return setStep('account');
    }
    if (step === 'account') {
      setAccountChecked(true);
      const found = accountProblem(account);
      if (found) return void document.getElementById(fieldIds[found.field])?.focus();
      return setStep('data');
    }
  };

  const completeSetup = () => {
    const input = buildSetupInput(restaurant, account, sampleData === 'keep', terminalName);
    complete.mutate(input, {
      onSuccess: async (result) => {
        rememberRestaurantName(input.restaurantName);
        await autostart.enable().catch(() => undefined);
        setRecoveryKey(result.recoveryKey);
        setStep('done');
        // The services start now, so that the last step says whether they did; one that cannot start is
        // named there with its cause, and the back end keeps trying it.
        setServicesAsked('pending');
        setupApi
          .startPostSetupServices()
          .then(() => setServicesAsked('answered'))
          .catch(() => setServicesAsked('answered'));
      },
      onError: (error) => notify.error('Setup failed', { description: errorMessage(error) }),
    });
  };

  const joinExisting = async () => {
    const problem = joinError(join);
    if (problem) return void notify.error(problem);
    setStep('join_progress');
    let result;
    try {
      result = await joinSetup.mutateAsync(buildJoinInput(chosen, join));
    } catch (error) {
      notify.error('Join failed', { description: errorMessage(error) });
      return setStep('join_auth');
    }
    // The set-up status refreshes on success and the shell may already show sign-in in
    // place of this wizard; the final action runs all the same, from here.
    notify.dismiss();
    setJoinedAs(result.assignedTerminalId);
    await restartAndLogin();
  };

  const restartAndLogin = async () => {
    setRestarting(true);
    // After a join, the services start here; after a new set-up they were started on the last step,
    // and this finds them running (or still being tried) and changes nothing.
    await setupApi.startPostSetupServices().catch(() => undefined);
    window.location.reload();
  };

  const copyKey = async () => {
    if (!(await copyRecoveryKey(recoveryKey))) return;
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  let body: ReactNode = null;
  if (step === 'welcome') {
    body = (
      <div className="space-y-4 text-center">
        <h1 className="text-2xl font-bold">Welcome to Tavolyn</h1>
        <p className="text-muted-foreground">Restaurant Point of Sale System</p>
        {scanning && (
          <p className="flex items-center justify-center gap-2 text-sm text-muted-foreground">
            <Spinner className="h-4 w-4" /> Looking for existing terminals on your network...
          </p>
        )}
        {!scanning && found.length > 0 && (
          <div className="space-y-2 text-left">
            <p className="text-sm">
              Found existing terminal{found.length > 1 ? 's' : ''} on your network
            </p>
            {found.map((p) => (
              <button
                key={`${p.terminalId}-${p.address}`}
                type="button"
                className="flex min-h-12 w-full items-center justify-between rounded-md border p-3 text-left hover:bg-accent"
                onClick={() => startJoin(p)}
              >
                <span>
                  <span className="block font-medium">{p.terminalName}</span>
                  <span className="block text-sm text-muted-foreground">
                    {p.terminalId} · {p.address}:{p.port}
                  </span>
                </span>
                <span className="text-sm font-medium">Join this setup →</span>
              </button>
            ))}
          </div>
        )}
        <Button
          className="min-h-12 w-full"
          variant={found.length > 0 ? 'outline' : 'default'}
          onClick={() => {
            setFlow('new');
            setStep('role');
          }}
        >
          {found.length > 0 ? 'Set up as new terminal instead' : 'Get Started'}
        </Button>
        <Button
          className="min-h-12 w-full"
          variant="outline"
          onClick={() => {
            setFlow('restore');
            setStep('restore');
          }}
        >
          Restore from a backup
        </Button>
        {!scanning && (
          <div>
            <button type="button" className="text-sm underline" onClick={() => setManualOpen(true)}>
              Connect to a terminal manually
            </button>
            {manualOpen && (
              <div className="mt-2 flex gap-2">
                <Input
                  aria-label="Primary terminal address"
                  autoFocus
                  value={manualAddress}
                  placeholder="IP address (e.g. 192.168.1.100)"
                  onChange={(e) => setManualAddress(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') connectManually();
                  }}
                />
                <Button className="min-h-12" onClick={connectManually}>
                  Connect
                </Button>
              </div>
            )}
          </div>
        )}
      </div>
    );
  } else if (step === 'role') {
    const primaryTaken = found.length > 0;
    body = (
      <div className="space-y-4">
        <h2 className="text-xl font-semibold">Terminal Role</h2>
        <p className="text-sm text-muted-foreground">Choose how this terminal will operate in your restaurant network.</p>
        <RadioGroup value={role} onValueChange={setRole} className="space-y-2">
          <Choice
            value="primary"
            title="Primary Terminal"
            text="The main terminal that stores all data. First terminal in a new restaurant setup."
            disabled={primaryTaken}
          />
          <Choice
            value="backup"
            title="Backup Terminal"
            text="Syncs all data from the primary. Can take over if the primary goes offline."
          />
          <Choice
            value="client"
            title="Client Terminal"
            text="Additional billing station that syncs with the primary terminal."
          />
        </RadioGroup>
        {primaryTaken && (
          <p className="rounded-md bg-destructive/10 p-3 text-sm text-destructive">
            A primary terminal ({found[0].terminalName}) is already running on your network. Only one primary is allowed.
          </p>
        )}
        {role === 'primary' && !primaryTaken && (
          <Field id="terminal-name" label="Terminal Name">
            <Input
              id="terminal-name"
              value={terminalName}
              placeholder="e.g. Main Counter (defaults to Main Terminal)"
              onChange={(e) => setTerminalName(e.target.value)}
            />
          </Field>
        )}
        {scanning && (
          <p className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner className="h-3 w-3" /> Scanning network...
          </p>
        )}
      </div>
    );
  } else if (step === 'restaurant') {
    body = (
      <div className="space-y-4">
        <h2 className="text-xl font-semibold">Restaurant Information</h2>
        <Field id="restaurant-name" label="Restaurant Name" required>
          <Input id="restaurant-name" autoFocus value={restaurant.restaurantName} placeholder="e.g. Spice Garden" onChange={setR('restaurantName')} />
        </Field>
        <Field id="address" label="Address">
          <Input id="address" value={restaurant.address} placeholder="Full address" onChange={setR('address')} />
        </Field>
        <Field id="phone" label="Phone" error={restaurantError('phone')}>
          <Input id="phone" value={restaurant.phone} placeholder="e.g. 9876543210" onChange={setR('phone')} {...restaurantInvalid('phone')} />
        </Field>
        <Field id="gst-number" label="GST Number" error={restaurantError('gstNumber')}>
          <Input id="gst-number" value={restaurant.gstNumber.toUpperCase()} maxLength={15} placeholder="e.g. 27AAPFU0939F1ZV" onChange={setR('gstNumber')} {...restaurantInvalid('gstNumber')} />
        </Field>
        {/* The bills and the GSTR-1 return name the state the GST number belongs to. */}
        {supplyState(null, restaurant.gstNumber) && (
          <p className="text-sm text-muted-foreground" data-testid="supply-state">
            Place of supply: {supplyStateText(supplyState(null, restaurant.gstNumber)!)}
          </p>
        )}
        <Field id="fssai-number" label="FSSAI Number" error={restaurantError('fssaiNumber')}>
          <Input id="fssai-number" value={restaurant.fssaiNumber} placeholder="14-digit FSSAI number" onChange={setR('fssaiNumber')} {...restaurantInvalid('fssaiNumber')} />
        </Field>
      </div>
    );
  } else if (step === 'account') {
    body = (
      <div className="space-y-4">
        <h2 className="text-xl font-semibold">Owner Account</h2>
        <Field id="display-name" label="Display Name" required error={errorOf('displayName')}>
          <Input id="display-name" autoFocus value={account.displayName} placeholder="Your name" onChange={setA('displayName')} {...invalid('displayName')} />
        </Field>
        <Field id="username" label="Username" required error={errorOf('username')}>
          <Input id="username" value={account.username} placeholder="Login username (letters, numbers, _)" onChange={setA('username')} {...invalid('username')} />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field id="password" label="Password" required error={errorOf('password')}>
            <Input id="password" type="password" value={account.password} placeholder="Min 8 characters" onChange={setA('password')} {...invalid('password')} aria-describedby={errorOf('password') ? 'password-error password-rules' : 'password-rules'} />
          </Field>
          <Field id="confirm-password" label="Confirm Password" required error={errorOf('confirmPassword')}>
            <Input id="confirm-password" type="password" value={account.confirmPassword} placeholder="Re-enter password" onChange={setA('confirmPassword')} {...invalid('confirmPassword')} />
          </Field>
          <p id="password-rules" className="col-span-2 -mt-1 text-xs text-muted-foreground">
            {`Password: ${PASSWORD_RULES_HINT.charAt(0).toLowerCase()}${PASSWORD_RULES_HINT.slice(1)}.`}
          </p>
          <Field id="pin" label="Quick Login PIN" required error={errorOf('pin')}>
            <Input id="pin" type="password" inputMode="numeric" maxLength={6} value={account.pin} placeholder="4-6 digits" onChange={setA('pin', true)} {...invalid('pin')} />
          </Field>
          <Field id="manager-pin" label="Manager PIN" required error={errorOf('managerPin')}>
            <Input id="manager-pin" type="password" inputMode="numeric" maxLength={6} value={account.managerPin} placeholder="4-6 digits" onChange={setA('managerPin', true)} {...invalid('managerPin')} />
          </Field>
        </div>
        <p className="text-sm text-muted-foreground">
          Manager PIN is used for approving discounts, cancellations, and other sensitive operations.
        </p>
      </div>
    );
  } else if (step === 'join_auth') {
    body = (
      <div className="space-y-4">
        <h2 className="text-xl font-semibold">Join Existing Setup</h2>
        {chosen && (
          <div className="rounded-md border bg-muted/40 p-3 text-sm">
            <div className="text-muted-foreground">Connecting to:</div>
            <div className="font-medium">
              {chosen.terminalName} ({chosen.terminalId}) · {chosen.address}
            </div>
          </div>
        )}
        <p className="text-sm text-muted-foreground">
          Enter the manager PIN from the primary terminal to authenticate, and choose a name and role for this terminal.
        </p>
        <div className="space-y-1.5">
          <Label>Terminal Role</Label>
          <RadioGroup
            value={join.role}
            onValueChange={(v) => setJoin((j) => ({ ...j, role: v as JoinFields['role'] }))}
            className="grid grid-cols-2 gap-2"
          >
            <Choice value="client" title="Client" text="" />
            <Choice value="backup" title="Backup" text="" />
          </RadioGroup>
          <p className="text-xs text-muted-foreground">
            {join.role === 'backup'
              ? 'Syncs all data and can take over if the primary goes offline.'
              : 'Additional billing station that syncs with the primary.'}
          </p>
        </div>
        <ManagerPinField
          id="join-manager-pin"
          label={
            <>
              Manager PIN <span className="text-destructive">*</span>
            </>
          }
          autoFocus
          value={join.managerPin}
          onChange={(managerPin) => setJoin((j) => ({ ...j, managerPin }))}
        />
        <Field id="join-terminal-name" label="Terminal Name" required>
          <Input
            id="join-terminal-name"
            value={join.terminalName}
            placeholder="e.g. Counter 2, Billing Station"
            onChange={(e) => setJoin((j) => ({ ...j, terminalName: e.target.value }))}
          />
        </Field>
        <Field id="join-code" label="Join Code (optional)">
          <Input
            id="join-code"
            value={join.joinCode ?? ''}
            autoComplete="off"
            placeholder="XXXX-XXXX-XXXX"
            onChange={(e) => setJoin((j) => ({ ...j, joinCode: e.target.value }))}
          />
          <p className="text-xs text-muted-foreground">
            Only when joining is held back by wrong PINs: the owner issues a code on the primary under Terminal
            Configuration.
          </p>
        </Field>
      </div>
    );
  } else if (step === 'restore') {
    body = (
      <RestoreStep
        onBack={() => {
          setFlow('none');
          setStep('welcome');
        }}
      />
    );
  } else if (step === 'join_progress') {
    body = (
      <div className="space-y-3 py-6 text-center" role="status">
        <Spinner className="mx-auto h-8 w-8" />
        {joinedAs ? (
          <>
            <p className="font-medium">Joined as {joinedAs}</p>
            <p className="text-sm text-muted-foreground">Restarting...</p>
          </>
        ) : (
          <>
            <p className="font-medium">Joining setup...</p>
            <p className="text-sm text-muted-foreground">Downloading configuration and menu data from the primary terminal.</p>
          </>
        )}
      </div>
    );
  } else if (step === 'data') {
    body = (
      <div className="space-y-4">
        <h2 className="text-xl font-semibold">Sample Data</h2>
        <p className="text-sm text-muted-foreground">
          Your system comes pre-loaded with a sample menu and tables. Would you like to keep them or start fresh?
        </p>
        <RadioGroup value={sampleData} onValueChange={(v) => setSampleData(v as 'keep' | 'clean')} className="space-y-2">
          <Choice value="keep" title="Keep sample data" text="Start with the demo menu and tables. You can edit or delete them later." />
          <Choice value="clean" title="Start clean" text="Remove all sample data. You'll add your own menu items and tables from scratch." />
        </RadioGroup>
      </div>
    );
  } else {
    // "All set" only once every service this terminal started serves: one that could not start is named
    // with its cause and what to do, and the heading says so until a later try succeeds.
    const statuses = services.data ?? [];
    const problems = failedServices(statuses);
    const starting = servicesAsked === 'pending' || (servicesAsked === 'answered' && !services.isFetched) || statuses.some((s) => s.state === 'starting');
    body = (
      <div className="space-y-4 text-center">
        {problems.length > 0 ? (
          <>
            <div className="text-4xl text-destructive" aria-hidden>
              !
            </div>
            <h2 className="text-2xl font-bold">Your restaurant is set up, but a service could not start</h2>
            <ServiceProblems statuses={statuses} className="space-y-2" />
          </>
        ) : starting ? (
          <p className="flex items-center justify-center gap-2 text-muted-foreground" role="status">
            <Spinner className="h-5 w-5" /> Starting this terminal's services...
          </p>
        ) : (
          <>
            <div className="text-4xl text-green-600">✓</div>
            <h2 className="text-2xl font-bold">You're all set!</h2>
          </>
        )}
        <p className="text-muted-foreground">
          Your restaurant has been configured. Click below to restart and log in with your new account.
        </p>
        <div className="space-y-3 rounded-md border border-amber-400 bg-amber-50 p-4 text-left dark:bg-amber-950">
          <h3 className="font-semibold">Recovery Key — Save This Now</h3>
          <p data-testid="recovery-key" className="select-all break-all font-mono text-2xl tracking-wider">
            {recoveryKey}
          </p>
          <div className="flex gap-2">
            <Button variant="outline" onClick={copyKey}>
              {copied ? 'Copied!' : 'Copy'}
            </Button>
            <Button variant="outline" onClick={() => void saveRecoveryKeyToFile(recoveryKey)}>
              Save to File
            </Button>
          </div>
          <p className="text-sm">
            Write this down and store it securely. This key is shown only once and cannot be retrieved later. Use it to
            reset your password if you forget it.
          </p>
          <p className="text-sm">If you lose this key, password recovery requires direct database access by a technician.</p>
        </div>
      </div>
    );
  }

  // The restore step has its own Back beside its Restore.
  const showBack = step !== 'welcome' && step !== 'done' && step !== 'join_progress' && step !== 'restore';
  const wide = 'min-h-12 min-w-[120px]';
  return (
    <div className="flex min-h-full flex-col items-center justify-center p-6">
      <div className="w-full max-w-lg">
        <StepIndicator current={step} flow={flow} />
        <Card>
          <CardContent className="p-6">{body}</CardContent>
        </Card>
        <div className="mt-4 flex items-center justify-between">
          <div>{showBack && <Button variant="outline" className={wide} onClick={back}>Back</Button>}</div>
          <div>
            {(step === 'role' || step === 'restaurant' || step === 'account') && (
              <Button className={wide} onClick={next}>Next</Button>
            )}
            {step === 'data' && (
              <Button className={wide} disabled={complete.isPending} onClick={completeSetup}>
                {complete.isPending ? (
                  <>
                    <Spinner className="mr-2 h-4 w-4" /> Setting up...
                  </>
                ) : (
                  'Complete Setup'
                )}
              </Button>
            )}
            {step === 'join_auth' && (
              <Button className={wide} onClick={() => void joinExisting()}>
                Join Setup
              </Button>
            )}
            {step === 'done' && (
              <Button className={wide} disabled={restarting} onClick={restartAndLogin}>
                {restarting ? (
                  <>
                    <Spinner className="mr-2 h-4 w-4" /> Restarting...
                  </>
                ) : (
                  'Restart & Login'
                )}
              </Button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
