import type { Drive } from '../lib/api';
import type { TokenHolder } from '../lib/token';
import { DriveList } from './DriveList';
import { FileBrowser } from './FileBrowser';
import { Header } from './Header';

export interface Selection {
  drive: Drive;
  // Counts selections, so that "View" on the drive already shown starts it
  // again at the top.
  serial: number;
}

interface Props {
  holder: TokenHolder;
  selection: Selection | null;
  onSelect: (drive: Drive | null) => void;
}

export function Home({ holder, selection, onSelect }: Props) {
  function onUnmounting(drive: Drive) {
    if (selection?.drive.name === drive.name) onSelect(null);
  }

  return (
    <div class="home">
      <Header onLogout={() => void holder.logout()} />
      <main class="panels">
        <DriveList holder={holder} onView={onSelect} onUnmounting={onUnmounting} />
        <FileBrowser key={selection?.serial ?? 0} holder={holder} drive={selection?.drive ?? null} />
      </main>
    </div>
  );
}
