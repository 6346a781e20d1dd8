import { useState } from 'preact/hooks';
import { mountRequest, type Drive } from '../lib/api';
import { driveState } from '../lib/drives';
import { describe } from '../lib/request';
import type { TokenHolder } from '../lib/token';
import usb from '../assets/usb.svg';

type Action = 'Mounting' | 'Unmounting';

interface Props {
  drive: Drive;
  mountRoot: string;
  holder: TokenHolder;
  onView: (drive: Drive) => void;
  onUnmounting: (drive: Drive) => void;
  onChanged: () => void;
}

// One drive with the actions its state allows. The card is keyed by the
// drive's name, so its action and failure survive a reload of the list.
export function DriveCard({ drive, mountRoot, holder, onView, onUnmounting, onChanged }: Props) {
  const [action, setAction] = useState<Action | null>(null);
  // Once set, a failure stays on the card until the card itself goes away.
  const [failure, setFailure] = useState<string | null>(null);
  const state = driveState(drive, mountRoot);

  async function run(next: Action): Promise<void> {
    setAction(next);
    if (next === 'Unmounting') onUnmounting(drive);
    const result = await holder.request<null>(next === 'Mounting' ? 'POST' : 'DELETE', 'drives', mountRequest(drive));
    if (result.ok) {
      onChanged();
    } else {
      console.error(`Failed drive action: ${describe(result.failure)}`);
      setFailure(result.failure.message);
    }
    setAction(null);
  }

  // Taking over a drive mounted elsewhere: unmount it, then mount it here,
  // whether or not the unmount worked.
  async function share(): Promise<void> {
    await run('Unmounting');
    await run('Mounting');
  }

  const layer = failure ?? action;
  const usage = `Using ${drive.used ?? ''} of ${drive.size ?? ''}`;

  return (
    <li class="drive-card">
      <div class="drive-body" inert={layer !== null}>
        <img class="drive-picture" src={usb} alt="" width={85} height={170} />
        <div class="drive-details">
          <h2 class="drive-title">
            {drive.label} <small>{drive.name}</small>
          </h2>
          {state === 'shared' && (
            <>
              <p>{usage}</p>
              <p class="drive-mount">Mounted at {drive.mount}</p>
              <div class="drive-actions">
                <button type="button" class="view-button" onClick={() => onView(drive)}>
                  View
                </button>
                <button type="button" onClick={() => void run('Unmounting')}>
                  Unmount
                </button>
              </div>
            </>
          )}
          {state === 'elsewhere' && (
            <>
              <p>{usage}</p>
              <p>Drive not being shared</p>
              <div class="drive-actions">
                <button type="button" onClick={() => void share()}>
                  Share
                </button>
              </div>
            </>
          )}
          {state === 'unmounted' && (
            <>
              <p>Not Mounted</p>
              <div class="drive-actions">
                <button type="button" onClick={() => void run('Mounting')}>
                  Mount
                </button>
              </div>
            </>
          )}
        </div>
      </div>
      {layer !== null && (
        <div class="drive-layer" role="status">
          {failure === null && <span class="spinner" aria-hidden="true" />}
          <span>{layer}</span>
        </div>
      )}
    </li>
  );
}
