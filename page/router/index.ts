export { navigate, pageLocation, startRouter, type PageLocation } from './location';
export { isRouteActive, matchRoute, normalizePath, ROUTES, type RouteName } from './routes';
