import { useEffect, useState } from 'preact/hooks';
import type { TokenHolder } from './token';

// The holder's current token, re-rendering the caller whenever it changes.
export function useToken(holder: TokenHolder): string | null {
  const [token, setToken] = useState(holder.current);
  useEffect(() => {
    setToken(holder.current);
    return holder.subscribe(() => setToken(holder.current));
  }, [holder]);
  return token;
}
