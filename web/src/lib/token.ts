import type { CheckResponse } from './api';
import { describe, request, type Method, type Result, type Send } from './request';
import { localTokenStorage, type TokenStorage } from './storage';

// Holds the login token, mirrors it into browser storage and tells the
// screens when it changes; the screen shown follows the token alone.
export class TokenHolder {
  private token: string | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly storage: TokenStorage = localTokenStorage,
    // The plain request function, for the one call made without a token:
    // the login.
    readonly send: Send = request,
  ) {}

  get current(): string | null {
    return this.token;
  }

  // Storage is written before the screens hear of the change, so a reload
  // at any moment finds the token the page shows.
  take(token: string | null): void {
    if (token === null) this.storage.remove();
    else this.storage.write(token);
    this.token = token;
    for (const listener of this.listeners) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // A request on behalf of the logged-in user. A 401 means the service no
  // longer knows the token, so it is dropped and the login screen returns;
  // the caller still gets the failure as it came.
  async request<T>(method: Method, path: string, body?: unknown): Promise<Result<T>> {
    const result = await this.send<T>(method, path, body, this.token ?? undefined);
    if (!result.ok && result.failure.status === 401) this.take(null);
    return result;
  }

  // Checks a token left by an earlier visit; anything but a clear "valid"
  // forgets it.
  async restore(): Promise<void> {
    const stored = this.storage.read();
    if (stored === null) return;
    const result = await this.send<CheckResponse>('GET', 'auth', undefined, stored);
    this.take(result.ok && result.value?.valid === true ? stored : null);
  }

  // Logging out always ends at the login screen, even when the service
  // cannot be reached: the user asked to leave.
  async logout(): Promise<void> {
    const result = await this.send<null>('DELETE', 'auth', undefined, this.token ?? undefined);
    if (!result.ok) console.error(describe(result.failure));
    this.take(null);
  }
}
