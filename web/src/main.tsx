import { render } from 'preact';
import '@fontsource/raleway/500.css';
import '@fontsource/raleway/700.css';
import '@fontsource/raleway/900.css';
import './styles.css';
import { App } from './components/App';
import { ErrorBoundary } from './components/ErrorBoundary';
import { TokenHolder } from './lib/token';

render(
  <ErrorBoundary>
    <App holder={new TokenHolder()} />
  </ErrorBoundary>,
  document.getElementById('root')!,
);
