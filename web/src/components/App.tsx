import { useEffect, useState } from 'preact/hooks';
import type { Drive } from '../lib/api';
import type { TokenHolder } from '../lib/token';
import { useToken } from '../lib/useToken';
import { Home, type Selection } from './Home';
import { Login } from './Login';

// The screen follows the token: none shows the login, one shows the home.
export function App({ holder }: { holder: TokenHolder }) {
  const token = useToken(holder);
  // The selected drive belongs to the page, not to the home screen, so it
  // outlives a logout and a new login.
  const [selection, setSelection] = useState<Selection | null>(null);

  useEffect(() => {
    void holder.restore();
  }, [holder]);

  function select(drive: Drive | null) {
    setSelection((previous) => (drive === null ? null : { drive, serial: (previous?.serial ?? 0) + 1 }));
  }

  if (token === null) return <Login send={holder.send} onToken={(value) => holder.take(value)} />;
  return <Home holder={holder} selection={selection} onSelect={select} />;
}
