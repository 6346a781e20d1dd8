// The browser storage entry that remembers the token between visits. Storage
// can be missing or refuse access (private windows, disabled cookies), so
// every call is guarded and such a browser simply forgets the login.

const key = 'stowbox_token';

export interface TokenStorage {
  read(): string | null;
  write(token: string): void;
  remove(): void;
}

export const localTokenStorage: TokenStorage = {
  read() {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  write(token) {
    try {
      window.localStorage.setItem(key, token);
    } catch {
      // Nothing to do: the login lasts for this page only.
    }
  },
  remove() {
    try {
      window.localStorage.removeItem(key);
    } catch {
      // Nothing stored that could be removed.
    }
  },
};
