// The locked vault's screens and the way between them. Nothing here is stored: the fields live
// as long as the vault stays locked, and every screen shares the one password and error line.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import type { Vault } from '../vault/useVault.ts';
import { LocationStep, PasswordStep, PhraseStep } from './CreateSteps.tsx';
import { locationProblem, noVaultText, normalisePhrase, passwordProblem } from './rules.ts';
import { OpenPasswordScreen, OpenPickScreen, RestoreScreen, UnlockScreen, WelcomeScreen } from './screens.tsx';

export type AccessProps = Pick<
  Vault,
  'isInitialized' | 'unlock' | 'generateRecoveryPhrase' | 'saveRecovery' | 'restoreFromPhrase' | 'checkVaultAt' | 'setVaultLocation'
>;

type Mode = 'none' | 'restore' | 'new' | 'open';

export function AccessScreen(props: AccessProps) {
  const [mode, setMode] = useState<Mode>('none');
  const [openStep, setOpenStep] = useState<'pick' | 'password'>('pick');
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [location, setLocation] = useState('');
  const [openPath, setOpenPath] = useState('');
  const [typedPhrase, setTypedPhrase] = useState('');
  const [phrase, setPhrase] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  // One command (or chain) at a time; its failure text goes to the error line unchanged.
  const run = async (action: () => Promise<void>) => {
    setError('');
    setBusy(true);
    try {
      await action();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const unlock = () => {
    if (password === '' || busy) return;
    void run(() => props.unlock(password));
  };

  const leave = () => {
    setMode('none');
    setError('');
  };

  if (props.isInitialized && mode !== 'restore') {
    const restore = () => {
      setMode('restore');
      setError('');
    };
    return (
      <UnlockScreen password={password} onPassword={setPassword} error={error} busy={busy} onSubmit={unlock} onRestore={restore} />
    );
  }

  if (mode === 'restore') {
    const restore = () => {
      const words = normalisePhrase(typedPhrase);
      if (words === '' || busy) return;
      void run(() => props.restoreFromPhrase(words));
    };
    return (
      <RestoreScreen
        phrase={typedPhrase}
        onPhrase={setTypedPhrase}
        error={error}
        busy={busy}
        onSubmit={restore}
        onBack={() => {
          leave();
          setTypedPhrase('');
        }}
      />
    );
  }

  if (mode === 'none') {
    return (
      <WelcomeScreen
        onCreate={() => {
          setMode('new');
          setStep(1);
        }}
        onOpen={() => {
          setMode('open');
          setOpenStep('pick');
        }}
      />
    );
  }

  if (mode === 'open') {
    if (openStep === 'password') {
      return (
        <OpenPasswordScreen
          path={openPath}
          password={password}
          onPassword={setPassword}
          error={error}
          busy={busy}
          onSubmit={unlock}
          onBack={() => {
            setOpenStep('pick');
            setError('');
            setPassword('');
          }}
        />
      );
    }
    const open = () =>
      run(async () => {
        const problem = locationProblem(openPath);
        if (problem) throw problem;
        if (!(await props.checkVaultAt(openPath))) throw noVaultText;
        await props.setVaultLocation(openPath);
        setOpenStep('password');
      });
    return (
      <OpenPickScreen
        path={openPath}
        onPath={setOpenPath}
        error={error}
        busy={busy}
        onContinue={() => void open()}
        onBack={() => {
          leave();
          setOpenPath('');
        }}
      />
    );
  }

  if (step === 1) {
    const next = () => {
      const problem = locationProblem(location);
      if (problem) {
        setError(problem);
        return;
      }
      setError('');
      setStep(2);
    };
    return (
      <LocationStep
        location={location}
        onLocation={setLocation}
        error={error}
        onNext={next}
        onBack={() => {
          leave();
          setLocation('');
        }}
      />
    );
  }

  if (step === 2) {
    const next = () => {
      if (busy) return;
      const problem = passwordProblem(password, confirmation);
      if (problem) {
        setError(problem);
        return;
      }
      void run(async () => {
        await props.setVaultLocation(location);
        setPhrase(await props.generateRecoveryPhrase());
        setStep(3);
      });
    };
    return (
      <PasswordStep
        password={password}
        onPassword={setPassword}
        confirmation={confirmation}
        onConfirmation={setConfirmation}
        error={error}
        busy={busy}
        onNext={next}
        onBack={() => {
          setStep(1);
          setError('');
        }}
      />
    );
  }

  // The recovery file is written first: the vault file itself appears at the first unlock.
  const complete = () =>
    run(async () => {
      await props.saveRecovery(password, phrase);
      await props.unlock(password);
    });
  return <PhraseStep phrase={phrase} error={error} busy={busy} onComplete={() => void complete()} />;
}
