import type { ComponentChildren } from 'preact';
import { SessionProvider } from './session/context';
import type { Session } from './session/session';
import { StoresProvider, type Stores } from './stores/context';

export function PageProviders(props: {
  stores: Stores;
  session: Session;
  children: ComponentChildren;
}) {
  return (
    <StoresProvider value={props.stores}>
      <SessionProvider value={props.session}>{props.children}</SessionProvider>
    </StoresProvider>
  );
}
