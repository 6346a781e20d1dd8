import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Result, Send } from '../lib/request';
import { Login } from './Login';

afterEach(cleanup);

function renderLogin(answer: () => Promise<Result<unknown>>) {
  const send = vi.fn(answer) as unknown as Send & ReturnType<typeof vi.fn>;
  const onToken = vi.fn();
  render(<Login send={send} onToken={onToken} />);
  return { send, onToken };
}

function fillIn(username: string, password: string) {
  fireEvent.input(screen.getByLabelText('Username'), { target: { value: username } });
  fireEvent.input(screen.getByLabelText('Password'), { target: { value: password } });
  fireEvent.click(screen.getByRole('button', { name: 'Login' }));
}

describe('login form', () => {
  it('labels a required text field and a required password field', () => {
    renderLogin(async () => ({ ok: true, value: null }));
    const username = screen.getByLabelText('Username') as HTMLInputElement;
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    expect([username.type, username.required]).toEqual(['text', true]);
    expect([password.type, password.required]).toEqual(['password', true]);
    expect(screen.getByRole('img', { name: 'Logo' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends each field as what it is and takes the answered token', async () => {
    const { send, onToken } = renderLogin(async () => ({ ok: true, value: { token: 'T'.repeat(48), expiry_time: 1 } }));
    fillIn('quilb', 'hunter2!');
    await waitFor(() => expect(onToken).toHaveBeenCalledWith('T'.repeat(48)));
    expect(send).toHaveBeenCalledWith('POST', 'auth', { username: 'quilb', password: 'hunter2!' });
  });

  it.each([
    { status: 401, message: 'invalid credentials', shown: 'Incorrect credentials' },
    { status: 500, message: 'internal server error', shown: 'internal server error' },
    { status: 200, message: 'Invalid JSON response', shown: 'Invalid JSON response' },
    { status: 502, message: 'Unknown error', shown: 'Unknown error' },
    { status: -1, message: 'Failed to connect', shown: 'Failed to connect' },
  ])('shows "$shown" after a $status failure and keeps the form', async ({ status, message, shown }) => {
    const { onToken } = renderLogin(async () => ({ ok: false, failure: { status, message } }));
    fillIn('quilb', 'wrong');
    expect((await screen.findByRole('alert')).textContent).toBe(shown);
    expect(onToken).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('quilb');
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('wrong');
  });

  it('treats an answer without a token as invalid JSON', async () => {
    const { onToken } = renderLogin(async () => ({ ok: true, value: { expiry_time: 1 } }));
    fillIn('quilb', 'secret');
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid JSON response');
    expect(onToken).not.toHaveBeenCalled();
  });

  it('hides the error line while the form is sent again', async () => {
    let answer!: (result: Result<unknown>) => void;
    const { send } = renderLogin(async () => ({ ok: false, failure: { status: 401, message: 'invalid credentials' } }));
    fillIn('quilb', 'wrong');
    await screen.findByRole('alert');

    send.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect((screen.getByRole('button', { name: 'Login' }) as HTMLButtonElement).disabled).toBe(true);
    answer({ ok: false, failure: { status: -1, message: 'Failed to connect' } });
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to connect');
  });
});
