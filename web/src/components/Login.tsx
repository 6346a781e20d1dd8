import { useState } from 'preact/hooks';
import { isTokenData } from '../lib/api';
import { ofShape, type Send } from '../lib/request';
import logo from '../assets/logo-side.svg';

interface Props {
  send: Send;
  onToken: (token: string) => void;
}

type Phase = { name: 'idle' } | { name: 'submitting' } | { name: 'failed'; error: string };

export function Login({ send, onToken }: Props) {
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [phase, setPhase] = useState<Phase>({ name: 'idle' });

  async function submit(event: Event) {
    event.preventDefault();
    setPhase({ name: 'submitting' });
    const result = ofShape(await send('POST', 'auth', { username, password }), isTokenData);
    if (result.ok) {
      onToken(result.value.token);
      return;
    }
    const { status, message } = result.failure;
    setPhase({ name: 'failed', error: status === 401 ? 'Incorrect credentials' : message });
  }

  return (
    <main class="login">
      <div class="login-box">
        <img class="logo" src={logo} alt="Logo" width={170} height={85} />
        {phase.name === 'failed' && (
          <p class="login-error" role="alert">
            {phase.error}
          </p>
        )}
        <form onSubmit={submit}>
          <label for="login-username">Username</label>
          <input
            id="login-username"
            type="text"
            autocomplete="username"
            autocapitalize="none"
            required
            value={username}
            onInput={(event) => setUsername(event.currentTarget.value)}
          />
          <label for="login-password">Password</label>
          <input
            id="login-password"
            type="password"
            autocomplete="current-password"
            required
            value={password}
            onInput={(event) => setPassword(event.currentTarget.value)}
          />
          <button type="submit" disabled={phase.name === 'submitting'}>
            Login
          </button>
        </form>
      </div>
    </main>
  );
}
