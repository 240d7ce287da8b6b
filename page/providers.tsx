import type { ComponentChildren } from 'preact';
import type { ServiceClient } from './api/client';
import { ServiceProvider } from './service-context';
import { SessionProvider } from './session/context';
import type { Session } from './session/session';
import { StoresProvider, type Stores } from './stores/context';

export function PageProviders(props: {
  stores: Stores;
  session: Session;
  service: ServiceClient;
  children: ComponentChildren;
}) {
  return (
    <ServiceProvider value={props.service}>
      <StoresProvider value={props.stores}>
        <SessionProvider value={props.session}>{props.children}</SessionProvider>
      </StoresProvider>
    </ServiceProvider>
  );
}
