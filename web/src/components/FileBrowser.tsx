import { useEffect, useState } from 'preact/hooks';
import { isDriveList, type Drive, type DriveList } from '../lib/api';
import { back, enter, home } from '../lib/paths';
import { describe, ofShape } from '../lib/request';
import type { TokenHolder } from '../lib/token';
import { BackIcon, FileIcon, FolderIcon, HomeIcon } from './Icons';

interface Props {
  holder: TokenHolder;
  drive: Drive | null;
}

// Lists one folder of the selected drive. The parent gives each selection a
// fresh instance, so a newly selected drive starts at its top directory.
export function FileBrowser({ holder, drive }: Props) {
  const [path, setPath] = useState(home);
  const [listing, setListing] = useState<DriveList>({ folders: [], files: [] });
  const mount = drive?.mount ?? null;

  useEffect(() => {
    if (mount === null) return;
    // Answers are not matched to their requests: the last one to arrive is
    // what the listing shows.
    void holder.request('POST', 'files', { path, drive_path: mount }).then((answer) => {
      const result = ofShape(answer, isDriveList);
      if (result.ok) setListing({ folders: result.value.folders, files: result.value.files });
      else console.error(describe(result.failure));
    });
  }, [holder, mount, path]);

  if (drive === null) {
    return (
      <section class="browser-panel browser-empty" aria-label="Files">
        <h2>SELECT DRIVE</h2>
        <p>Click view on a drive to browse its file system</p>
      </section>
    );
  }

  const atTop = path === home;
  function onFolderKey(event: KeyboardEvent, name: string) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    setPath(enter(path, name));
  }

  return (
    <section class="browser-panel" aria-label="Files">
      <div class="browser-tools">
        <button type="button" class="icon-button" aria-label="Home" title="Home" disabled={atTop} onClick={() => setPath(home)}>
          <HomeIcon />
        </button>
        <button type="button" class="icon-button" aria-label="Back" title="Back" disabled={atTop} onClick={() => setPath(back(path))}>
          <BackIcon />
        </button>
        <label class="visually-hidden" for="browser-path">
          Current path
        </label>
        <input id="browser-path" class="browser-path" type="text" readOnly value={path} />
      </div>
      <ul class="listing">
        {listing.folders.map((folder) => (
          <li key={`d:${folder.name}`}>
            <button
              type="button"
              class="entry folder"
              title="Double click or press Enter to open"
              onDblClick={() => setPath(enter(path, folder.name))}
              onKeyDown={(event) => onFolderKey(event, folder.name)}
            >
              <FolderIcon />
              <span class="entry-name">{folder.name}</span>
            </button>
          </li>
        ))}
        {listing.files.map((file) => (
          <li key={`f:${file.name}`} class="entry file">
            <FileIcon />
            <span class="entry-name">{file.name}</span>
            <span class="entry-size">{file.size} bytes</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
