declare const __TAVRIN_SERVICE_URL__: string;
declare const __TAVRIN_IMAGE_HOST_URL__: string;
