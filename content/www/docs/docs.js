// The API reference page (/docs): the viewer reads the document from this same server and
// never reaches out to the network (no online validator, no remote assets).
window.addEventListener('load', function () {
    window.ui = SwaggerUIBundle({
        url: new URL('openapi.json', document.baseURI).href,
        dom_id: '#referencia',
        deepLinking: true,
        validatorUrl: null,
        docExpansion: 'list',
        defaultModelsExpandDepth: 0,
        tryItOutEnabled: false,
        presets: [SwaggerUIBundle.presets.apis],
        layout: 'BaseLayout',
    });
});
