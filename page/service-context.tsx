// The service client as the views reach it: the page hands over its client (main.tsx), tests a
// stand-in for every call (testing/page.tsx).
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { ServiceClient } from './api/client';

export const ServiceContext = createContext<ServiceClient | null>(null);
export const ServiceProvider = ServiceContext.Provider;

export function useService(): ServiceClient {
  const service = useContext(ServiceContext);
  if (!service) throw new Error('useService needs a ServiceProvider above it');
  return service;
}
