// Addresses of the outside services the integrations link to.
export const OPENAI_BILLING_URL = "https://platform.openai.com/settings/organization/billing/overview";
export const OPENAI_API_KEYS_URL = "https://platform.openai.com/api-keys";
export const DISCORD_WEB_URL = "https://discord.com";
export const DISCORD_AUTHORIZE_URL = "https://discord.com/oauth2/authorize";
