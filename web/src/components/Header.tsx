import logo from '../assets/logo-side.svg';

export function Header({ onLogout }: { onLogout: () => void }) {
  return (
    <header class="heading">
      <img class="logo" src={logo} alt="Logo" width={170} height={85} />
      <div class="heading-side">
        <h1 class="title">Stow-Box</h1>
        <button type="button" onClick={onLogout}>
          Logout
        </button>
      </div>
    </header>
  );
}
