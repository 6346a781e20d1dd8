import { useCallback, useEffect, useState } from 'preact/hooks';
import { isDrivesResponse, type Drive } from '../lib/api';
import { sortDrives } from '../lib/drives';
import { describe, ofShape } from '../lib/request';
import type { TokenHolder } from '../lib/token';
import { DriveCard } from './DriveCard';

interface Props {
  holder: TokenHolder;
  onView: (drive: Drive) => void;
  onUnmounting: (drive: Drive) => void;
}

export function DriveList({ holder, onView, onUnmounting }: Props) {
  const [list, setList] = useState<{ mountRoot: string; drives: Drive[] }>({ mountRoot: '', drives: [] });

  const load = useCallback(async () => {
    console.log('Loading drives');
    const result = ofShape(await holder.request('GET', 'drives'), isDrivesResponse);
    if (!result.ok) {
      console.error(`Failed to load drives response: ${describe(result.failure)}`);
      return;
    }
    const { drives, mount_root: mountRoot } = result.value;
    setList({ mountRoot, drives: sortDrives(drives, mountRoot) });
  }, [holder]);

  useEffect(() => {
    void load();
  }, [load]);

  return (
    <section class="drive-panel" aria-label="Drives">
      <button type="button" onClick={() => void load()}>
        Refresh
      </button>
      <ul class="drive-list">
        {list.drives.map((drive) => (
          <DriveCard
            key={drive.name}
            drive={drive}
            mountRoot={list.mountRoot}
            holder={holder}
            onView={onView}
            onUnmounting={onUnmounting}
            onChanged={() => void load()}
          />
        ))}
      </ul>
    </section>
  );
}
